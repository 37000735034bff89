#include "InstallLogFile.h"
