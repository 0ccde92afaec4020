#include "core/SysUtils.h"
