// Library start, stop, folders and language.
#pragma once

#include "api/velk_api.h"

VELK_API ReturnCode InitVelk();
VELK_API ReturnCode CloseVelk();
VELK_API ReturnCode PathToSave(const char* pName);
VELK_API ReturnCode PathToAPITavin(const char* pName);
VELK_API ReturnCode PathToAPITavinWorkOn(const char* pName);
// A Windows long is 32 bits wide.
VELK_API void SetLcID(int32_t LCID);
// Writes the current camera's settings file.
VELK_API ReturnCode SaveParamStandart();
