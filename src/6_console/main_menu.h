// The main menu, its information pages and the log view.
#pragma once

void MainMenu();
void ShowInfoPages();
void ShowLogView();
