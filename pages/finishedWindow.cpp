#include "finishedWindow.h"
