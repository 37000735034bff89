#include "MainContentComponent.h"
