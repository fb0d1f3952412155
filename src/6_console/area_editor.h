// The area list editor.
#pragma once

#include "1_platform/types.h"

extern Word FtoPTop;
extern Word PtoFTop;

void AreaEditor();
void ShowAreaPage();
