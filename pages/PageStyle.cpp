#include "PageStyle.h"
