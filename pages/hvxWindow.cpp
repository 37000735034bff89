#include "hvxWindow.h"
