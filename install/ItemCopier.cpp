#include "ItemCopier.h"
