#include "FolderChooser.h"
