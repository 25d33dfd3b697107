// The platform layer: everything the library needs of the operating system.
#pragma once

#include "platform/dynlib.h"
#include "platform/fs.h"
#include "platform/sync.h"
