// The area list editor.
#pragma once

#include "platform/types.h"

extern Word FtoPTop;
extern Word PtoFTop;

void AreaEditor();
void ShowAreaPage();
