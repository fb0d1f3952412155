// The only file that talks to the terminal library.
#include <curses.h>
#include <errno.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/cp437.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation_backends.h"
#include "platform/stop_signals.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr int kDosColours = 8;
// Light grey on black: pair 0 is black on black, which would hide the notice.
constexpr std::uint8_t kNoticeAttr = 0x07;

// DOS colour number (0..7) to the terminal's.
constexpr short kCursesColour[kDosColours] = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                              COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                              COLOR_YELLOW, COLOR_WHITE};
// The same for the ANSI colour numbers of the last screen printed at exit.
constexpr int kAnsiColour[kDosColours] = {0, 4, 2, 6, 1, 5, 3, 7};

struct KeyMapping {
  int curses_key;
  std::uint8_t scan_code;
};

constexpr KeyMapping kExtendedKeys[] = {
    {KEY_F(1), scan::kF1},    {KEY_F(2), scan::kF2},     {KEY_F(3), scan::kF3},
    {KEY_F(4), scan::kF4},    {KEY_F(5), scan::kF5},     {KEY_F(6), scan::kF6},
    {KEY_F(7), scan::kF7},    {KEY_F(8), scan::kF8},     {KEY_F(9), scan::kF9},
    {KEY_F(10), scan::kF10},  {KEY_UP, scan::kUp},       {KEY_DOWN, scan::kDown},
    {KEY_LEFT, scan::kLeft},  {KEY_RIGHT, scan::kRight}, {KEY_PPAGE, scan::kPgUp},
    {KEY_NPAGE, scan::kPgDn}, {KEY_HOME, scan::kHome},   {KEY_END, scan::kEnd},
    {KEY_IC, scan::kIns},     {KEY_DC, scan::kDel},      {KEY_BTAB, scan::kShiftTab},
};

// Key sequences that terminals send but their descriptions often leave out;
// unknown, they would arrive as Esc and stray characters.
struct ExtraKey {
  const char* sequence;
  int curses_key;
};

constexpr ExtraKey kExtraKeys[] = {
    {"\033[H", KEY_HOME},   {"\033[F", KEY_END},    {"\033OH", KEY_HOME},    {"\033OF", KEY_END},
    {"\033[1~", KEY_HOME},  {"\033[4~", KEY_END},   {"\033[7~", KEY_HOME},   {"\033[8~", KEY_END},
    {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},    {"\033[5~", KEY_PPAGE},  {"\033[6~", KEY_NPAGE},
    {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},   {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},   {"\033OC", KEY_RIGHT},   {"\033OD", KEY_LEFT},
    {"\033[Z", KEY_BTAB},   {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},
    {"\033OS", KEY_F(4)},   {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)},
    {"\033[14~", KEY_F(4)}, {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},  {"\033[18~", KEY_F(7)},
    {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)}, {"\033[[A", KEY_F(1)},
    {"\033[[B", KEY_F(2)},  {"\033[[C", KEY_F(3)},  {"\033[[D", KEY_F(4)},   {"\033[[E", KEY_F(5)},
};

constexpr int kLongestUnknownSequence = 16;

// ncursesw draws wide characters only in a UTF-8 character type. Only the
// character type is taken from the environment: number formatting and the
// case of CP437 bytes must not depend on the user's locale.
void UseUtf8CharacterType() {
  setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

class TerminalPresentation final : public Presentation {
 public:
  explicit TerminalPresentation(SCREEN* screen) : screen_(screen) {
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    DefineExtraKeys();
    SetUpColours();
  }

  void Present() override {
    if (shut_down_) return;
    if (LINES < kScreenRows || COLS < kScreenColumns) {
      ShowTooSmall();
      return;
    }
    DrawCells();
    DrawCursor();
    refresh();
  }

  void TranscriptLine(std::string_view) override {}

  void Bell() override {
    if (!shut_down_) beep();
  }

  std::optional<std::uint8_t> NextKey() override {
    while (queued_.empty()) {
      if (ended_ || !ReadTerminalKey(true)) return std::nullopt;
    }
    return TakeQueued();
  }

  bool KeyWaiting() override {
    if (queued_.empty() && !ended_) ReadTerminalKey(false);
    return !queued_.empty() || ended_;
  }

  void Shutdown() override {
    if (shut_down_) return;
    Present();
    endwin();
    delscreen(screen_);
    shut_down_ = true;
    if (const std::optional<std::string>& closing = ClosingText()) {
      PrintClosingText(*closing);
    } else {
      PrintLastScreen();
    }
  }

 private:
  // Only where the terminal's description has nothing of its own.
  static void DefineExtraKeys() {
    for (const ExtraKey& key : kExtraKeys) {
      if (key_defined(key.sequence) == 0) define_key(key.sequence, key.curses_key);
    }
  }

  void SetUpColours() {
    if (!has_colors()) return;
    start_color();
    // Pair 0 is black on black like every other DOS combination.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    bright_colours_ = COLORS >= 16 && COLOR_PAIRS >= 16 * kDosColours;
    const int foregrounds = bright_colours_ ? 16 : kDosColours;
    if (COLOR_PAIRS < foregrounds * kDosColours) return;
    for (int bg = 0; bg < kDosColours; ++bg) {
      for (int fg = 0; fg < foregrounds; ++fg) {
        const int pair = bg * foregrounds + fg;
        if (pair == 0) continue;
        const short fg_colour = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
        init_pair(static_cast<short>(pair), fg_colour, kCursesColour[bg]);
      }
    }
    colours_ = true;
  }

  // The terminal's rendition of a DOS attribute byte.
  void Rendition(std::uint8_t attr, attr_t& attrs, short& pair) const {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    attrs = (attr & kBlinkBit) ? A_BLINK : A_NORMAL;
    if (!colours_) {
      if (bg != 0 && fg == 0) attrs |= A_REVERSE;
      if (fg & 8) attrs |= A_BOLD;
      pair = 0;
      return;
    }
    if (bright_colours_) {
      pair = static_cast<short>(bg * 16 + fg);
      return;
    }
    if (fg & 8) attrs |= A_BOLD;
    pair = static_cast<short>(bg * kDosColours + (fg & 7));
  }

  void DrawCells() {
    const std::uint8_t* buffer = ActiveVideoBuffer();
    for (int row = 0; row < kScreenRows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        const std::uint8_t* cell = buffer + row * kRowBytes + column * 2;
        wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell[0])), 0};
        attr_t attrs = A_NORMAL;
        short pair = 0;
        Rendition(cell[1], attrs, pair);
        cchar_t cc;
        setcchar(&cc, glyph, attrs, pair, nullptr);
        // The bottom right cell reports an error (no room to advance) but is drawn.
        mvadd_wch(row, column, &cc);
      }
    }
  }

  void DrawCursor() {
    if (CursorHidden()) {
      curs_set(0);
    } else {
      curs_set(1);
    }
    move(CursorRow0(), CursorColumn0());
  }

  void ShowTooSmall() {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    Rendition(kNoticeAttr, attrs, pair);
    attr_set(attrs, pair, nullptr);
    erase();
    mvaddstr(0, 0, "The console needs a terminal of at least 80 x 25.");
    mvaddstr(1, 0, "Please enlarge this window.");
    curs_set(0);
    refresh();
    attr_set(A_NORMAL, 0, nullptr);
  }

  // Returns false at the end of input (the terminal has gone).
  bool ReadTerminalKey(bool wait) {
    nodelay(stdscr, wait ? FALSE : TRUE);
    for (;;) {
      wint_t wc = 0;
      const int kind = get_wch(&wc);
      if (kind == ERR) {
        if (!wait) return true;
        if (errno == EINTR) {
          PollBreak();
          StopIfSignalled();
          continue;
        }
        ended_ = true;
        return false;
      }
      if (kind == KEY_CODE_YES) {
        if (wc == KEY_RESIZE) {
          Present();
          if (!wait) return true;
          continue;
        }
        if (QueueFunctionKey(static_cast<int>(wc))) return true;
        continue;
      }
      if (wc == kEsc && SwallowedAfterEsc(wait)) continue;
      if (QueueCharacter(static_cast<char32_t>(wc))) return true;
    }
  }

  // An Esc with more right behind it is no Esc key press: either the rest
  // of a sequence the terminal's description does not know, or a key held
  // with Alt (the terminal sends Esc before it). Taking either for Esc would
  // leave an editor by surprise; Alt+key is dropped whole, as the console
  // ignores Alt keys on DOS. A second Esc is an Esc key press of its own.
  bool SwallowedAfterEsc(bool wait) {
    nodelay(stdscr, TRUE);
    wint_t next = 0;
    const int kind = get_wch(&next);
    bool swallowed = false;
    if (kind == OK && (next == U'[' || next == U'O')) {
      DropSequenceTail(static_cast<char32_t>(next));
      swallowed = true;
    } else if (kind == OK && next != kEsc) {
      swallowed = true;
    } else if (kind == OK) {
      unget_wch(static_cast<wchar_t>(next));
    } else if (kind == KEY_CODE_YES) {
      ungetch(static_cast<int>(next));
    }
    nodelay(stdscr, wait ? FALSE : TRUE);
    return swallowed;
  }

  // SS3 sequences have one more character; CSI sequences run to a final
  // byte (40h..7Eh), the console's "ESC [ [" ones to the one after it.
  static void DropSequenceTail(char32_t introducer) {
    wint_t ch = 0;
    if (introducer == U'O') {
      get_wch(&ch);
      return;
    }
    for (int i = 0; i < kLongestUnknownSequence; ++i) {
      if (get_wch(&ch) != OK) return;
      if (i == 0 && ch == U'[') continue;
      if (ch >= 0x40 && ch <= 0x7E) return;
    }
  }

  bool QueueFunctionKey(int key) {
    if (key == KEY_BACKSPACE) return Queue(kBackspace);
    if (key == KEY_ENTER) return Queue(kEnter);
    for (const KeyMapping& mapping : kExtendedKeys) {
      if (mapping.curses_key != key) continue;
      queued_.push_back(0);
      return Queue(mapping.scan_code);
    }
    return false;
  }

  bool QueueCharacter(char32_t ch) {
    if (ch == U'\r' || ch == U'\n') return Queue(kEnter);
    if (ch == 0x7F || ch == 0x08) return Queue(kBackspace);
    const std::optional<std::uint8_t> code = UnicodeToCp437(ch);
    if (!code) return false;
    return Queue(*code);
  }

  bool Queue(std::uint8_t code) {
    queued_.push_back(code);
    return true;
  }

  std::uint8_t TakeQueued() {
    const std::uint8_t code = queued_.front();
    queued_.pop_front();
    return code;
  }

  // The last screen stays readable after exit, as it did on DOS: a fatal
  // error report is not wiped by the terminal's restore.
  static void PrintLastScreen() {
    std::string out;
    const std::uint8_t* buffer = ActiveVideoBuffer();
    int rows = kScreenRows;
    while (rows > 0 && UsedColumns(buffer + (rows - 1) * kRowBytes) == 0) --rows;
    for (int row = 0; row < rows; ++row) {
      const std::uint8_t* cells = buffer + row * kRowBytes;
      const int used = UsedColumns(cells);
      int last_attr = -1;
      for (int column = 0; column < used; ++column) {
        const std::uint8_t attr = cells[column * 2 + 1];
        if (attr != last_attr) AppendSgr(out, attr);
        last_attr = attr;
        AppendGlyph(out, cells[column * 2]);
      }
      out += "\x1b[0m\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }

  // In the terminal's own colours, with nothing of the program's screen.
  // Line ends stay line ends; every other byte is its glyph.
  static void PrintClosingText(std::string_view cp437_text) {
    std::string out;
    for (std::size_t start = 0; start < cp437_text.size();) {
      const std::size_t end = std::min(cp437_text.find_first_of("\r\n", start), cp437_text.size());
      out += Cp437ToUtf8(cp437_text.substr(start, end - start));
      if (end < cp437_text.size()) out += cp437_text[end];
      start = end + 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }

  // The row's length without trailing blanks.
  static int UsedColumns(const std::uint8_t* cells) {
    int used = kScreenColumns;
    while (used > 0 && (cells[(used - 1) * 2] == ' ' || cells[(used - 1) * 2] == 0)) --used;
    return used;
  }

  static void AppendSgr(std::string& out, std::uint8_t attr) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    out += "\x1b[0;";
    out += std::to_string((fg & 8 ? 90 : 30) + kAnsiColour[fg & 7]);
    out += ';';
    out += std::to_string(40 + kAnsiColour[bg]);
    if (attr & kBlinkBit) out += ";5";
    out += 'm';
  }

  static void AppendGlyph(std::string& out, std::uint8_t byte) {
    out += Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&byte), 1));
  }

  SCREEN* screen_;
  bool colours_ = false;
  bool bright_colours_ = false;
  bool ended_ = false;
  bool shut_down_ = false;
  std::deque<std::uint8_t> queued_;
};

}  // namespace

std::unique_ptr<Presentation> MakeTerminalPresentation() {
  UseUtf8CharacterType();
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return nullptr;
  set_term(screen);
  return std::make_unique<TerminalPresentation>(screen);
}
