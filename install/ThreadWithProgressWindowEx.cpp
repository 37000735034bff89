#include "ThreadWithProgressWindowEx.h"
