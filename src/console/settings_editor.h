// The main settings editor.
#pragma once

void SettingsEditor();
void ShowSettings();
