#include "host/netcore_version.h"
