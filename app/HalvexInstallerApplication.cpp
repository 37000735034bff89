#include "HalvexInstallerApplication.h"
