// The core run time: heap, texts, start and end of the program, windows,
// property writes and the commands that the program calls.
//
// Texts are zero-terminated byte strings in the system ANSI code page, on the
// run time's heap; a null text counts as empty everywhere. Every command that
// returns a text returns a new block that the caller releases with free_block;
// an empty result is returned as a null pointer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

namespace rt {

// ---- heap -----------------------------------------------------------------

// Returns a new block of at least `size` bytes from the process heap; its
// contents are undefined. Never returns null: when the heap cannot supply the
// block it raises the run-time error "分配 %d 字节内存失败!", which ends the
// program with -1.
void* alloc_block(int32_t size);

// Gives a block back to the heap. Null and pointers into the program's
// read-only image (its compiled-in texts) are ignored.
void free_block(void* block);

// True when `p` points into a read-only section of the executable's image.
bool is_constant_data(const void* p);

// A new heap text holding a copy of `text` (null counts as empty): exactly its
// length plus the terminator.
char* copy_text(const char* text);

// A new heap text: the parts one after the other (null parts count as empty);
// its length is the sum of the parts plus the terminator.
char* join_texts(std::initializer_list<const char*> parts);

// ---- start and end ----------------------------------------------------------

using Handler = void (*)();
struct HandlerBinding {
  const char* name;  // the name that a window definition binds
  Handler handler;
};
struct SupportLibrary;  // platform/runtime/control.h

// Initialises the run time on the calling thread, which becomes the GUI
// thread: heap, OLE, run directory (also made the current directory), the
// hidden owner window, then `libraries` started in their order, then the
// stored window definitions, whose events bind to `handlers` by name. The
// program hands over the libraries whose controls its windows use (for the
// run time's own controls, core_library()) and the handlers they bind.
void runtime_init(std::span<const SupportLibrary* const> libraries,
                  std::span<const HandlerBinding> handlers);

// Appends `routine` to the exit-routine list unless it stands there already.
void register_exit_routine(void (*routine)());

// Opens the start-up window from its definition; its creation event is
// handled before the call returns. Failure: run-time error "载入启动窗口失败".
void open_startup_window(uint32_t window);

// Fetches and dispatches messages until the program's last window is gone.
void run_message_loop();

// Ends the program with `code` after the clean-up (run on the GUI thread; from
// another thread the request is handed to it). Never returns.
[[noreturn]] void end_program(int32_t code);

// True once the program's end has begun: event dispatch has stopped for the
// clean-up. Any thread may ask.
bool program_ending();

// Begins the program's final sequence on the calling thread (any thread). From
// then on the program's end waits for the sequence: a request to close any
// window of the program (Esc, the frame's close button, the system's close
// command, Alt+F4) is held back (ignored), the last window closing ends
// nothing, and a clean-up begun on the GUI thread meanwhile keeps fetching
// messages until the sequence itself calls end_program, whose code is the exit
// code. False when the program's end has already begun (the caller must then
// not run the sequence) or a sequence has begun already. Atomic with the start of the program's
// end: exactly one of the two wins.
bool begin_final_sequence();

// One run at a time: creates the named mutex `name` and holds it for the rest
// of the process's life. False when another process holds it already (and
// for a null or empty name, or a name the system refuses).
bool claim_single_run(const char* name);

// Shows the run-time error box, then ends the program with -1 without running
// the exit routines. Never returns.
[[noreturn]] void report_runtime_error(const char* message, int32_t code, uint32_t window,
                                       uint32_t control);

// ---- application start ------------------------------------------------------

// The run time's clean-up on the GUI thread: event dispatch stops, the window
// definitions go, the exit routines run once and the list is emptied, the
// support libraries are told that the program ends, the rest is released.
// Running it again finds nothing left to do.
void run_cleanup();

// The exit code that the quit request carried (0 when none came).
int32_t quit_code();

// ---- property writes --------------------------------------------------------

// The run time's 8-byte value cell, read according to the property's type; for
// integer properties only the low 32 bits count.
struct ValueCell {
  uint64_t bits = 0;
  static ValueCell of_int(int32_t v) { return ValueCell{static_cast<uint32_t>(v)}; }
  int32_t as_int() const { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }
};

// Writes property `property` (element `element`, -1 for none) of the control
// `control` of the loaded window `window`. A window that is not loaded or a
// control that does not exist is a run-time error.
void set_unit_property(uint32_t window, uint32_t control, int32_t property, int32_t element,
                       ValueCell value);

// Raises event `event` of a control from any thread; the bound handler, if
// any, runs on the GUI thread. Nothing happens when the window is gone.
void raise_control_event(uint32_t window, uint32_t control, int32_t event);

// ---- commands ---------------------------------------------------------------

// Opens a window from its definition (see the window loader). Returns false
// when there is no definition, the owner is not loaded or creation fails.
bool OpenWindow(uint32_t window, std::optional<uint32_t> owner, std::optional<bool> modal);

// The directory of the program's executable without a trailing backslash (for
// an executable in a drive's root, the drive alone), as a new text.
char* ExeDirectory();

// A path in the run directory: the directory, a backslash and `name` (null
// counts as empty, which leaves the directory with its backslash), a new text.
char* run_directory_path(const char* name);

// The system directory (as GetSystemDirectoryA gives it), a new text.
char* SystemDirectory();

// The file name of the program's own executable, without directory, a new text.
char* ExeFileName();

// Deletes a file; true when it was deleted. With even_read_only, a read-only
// file's attribute is cleared first (for the program's own files); it is put
// back when the file still cannot be deleted.
bool RemoveFile(const char* path, bool even_read_only = false);

// Rounds half away from zero to `digits` decimal places, with a bias of 1e-12
// toward the half.
double RoundHalfAway(double value, std::optional<int32_t> digits);

// The value of `key` in `section` of an INI file, as GetPrivateProfileStringA
// reads it (at most 10,239 bytes); `default_text` when file, section or key are
// missing. A new text, null when empty.
char* ReadIniText(const char* file, const char* section, const char* key, const char* default_text);

// Starts a process. When the whole command line names an existing file, that
// file is the program (passed as the application name, the command line being
// its quoted path): no stray arguments, no blank-split prefix is tried. When the
// command line begins with a quoted path, that path is the program and the rest
// are its arguments; nothing is searched. Otherwise the first word is found as
// the system finds programs started by name (as today), and so is a bare file
// name without folder or drive, even one that names a file in the current
// directory. Wait true: returns when
// the process has ended or, with wait_limit_ms, after at most that long.
// Otherwise once it is ready for input, at most 1000 ms after the start (or
// wait_limit_ms, when that is less). False when it could not be started.
// Window modes 1 hidden, 2 normal (default), 3 minimised, 4 maximised,
// 5 shown inactive, 6 minimised inactive; clamped to 1..6.
bool StartProcess(const char* command_line, std::optional<bool> wait,
                  std::optional<int32_t> window_mode,
                  std::optional<int32_t> wait_limit_ms = std::nullopt);

// True when a process whose executable file name is `image_name` (compared in
// any letter case) is running.
bool ProcessRunning(const char* image_name);

}  // namespace rt

// The program's entry, called once by the run time's application start on the
// main thread. Defined by the program.
int32_t program_entry();
