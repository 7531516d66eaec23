#include "platform/vt.h"
