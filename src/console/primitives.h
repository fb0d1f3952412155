// Text-mode drawing services: cursor, framed boxes with shadows, the splash
// panel and its diagonal sweep.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

extern std::array<std::int8_t, 25> SweepTable;

// The wait between a sweep's steps: one displayed frame (WaitRetrace). Tests
// put an observer here to see each step's highlight.
using SweepFrameWaitFn = void (*)();
extern SweepFrameWaitFn SweepFrameWait;

void CursorOff();
void CursorOn();
void PutAt(int column, int row, std::string_view text);
void DrawFrame(int x1, int y1, int x2, int y2, int foreground, int background);
void DrawShadow(int x1, int y1, int x2, int y2);
void OpenBox(int x1, int y1, int x2, int y2, int foreground, int background);
void InitSweepTable();
void DiagonalSweep(int x1, int y1, int x2, int y2, int colour);
void ShowSplash();
