#include "startupText.h"
