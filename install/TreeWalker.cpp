#include "TreeWalker.h"
