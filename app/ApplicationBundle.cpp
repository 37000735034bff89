#include "ApplicationBundle.h"
