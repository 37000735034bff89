#include "plistManager.h"
