// The help pages shown for "?": what the program does and how it is started, then the
// terms under which it is given away. Each page waits for a key; then the program ends.
#include "start/help.h"

#include <string_view>

#include "app/run_settings.h"
#include "app/startup_state.h"
#include "gfx/gfx.h"
#include "pc/seam.h"
#include "screens/exits.h"

namespace {

// Writes two fixed pages of text and leaves through exit_program, so a caller's code after
// show_help is not reached. Each page is an array of text pieces that write_page sends in array
// order, and help_page hands out the same arrays, so a caller there sees exactly what the screen
// shows. The display's colour count comes from startup_state and the key-read function number from
// run_settings, so both must be filled in first; run_program does that before it parses the
// command line.
constexpr std::string_view PAGE_1[] = {
    "\n JOX! version 2.2",
    "\n\n This program prints LARGE letters on any graphics screen.  It was designed",
    "\n for an infant of a few months who loved pressing the keys of the computer,",
    "\n but was upset that nothing ever appeared on the screen when he did.\n",
    "\n The color of each letter is set randomly, plus if you type the proper",
    "\n sequence of letters (JOX or the name you entered on the comand line) ",
    "\n you get a different sound for each letter and a finale (sound & screen) ",
    "\n when you type the entire name.  You also get a sound when you press the",
    "\n 'grey' keys (Function keys, Enter key, etc.).  Finally, the Lock lights flash.",
    "\n\n The program can take a few command line arguments:",
    "\n The first argument is the child's name, which can be followed by an ",
    "\n exclamation point if desired.  An argument of NS will turn off ALL sound,",
    "\n while G- turns off only 'grey' key sounds.  An argument of L- turns off the",
    "\n flashing of the CapsLock, NumLock and Scroll_Lock lights.",
    "\n Finally, a 1, 2, or 4 selects the small, medium (default), or large font. ",
    "\n For instance:  JOX VENRA! NS 4",
    "\n would set the 'magic name' to VENRA and turn off the sound.",
    "\n Hit Ctrl-Scroll_Lock three times in a row to stop the program.",
    "\n\n Hit any key to continue....",
};

// Every piece brings its own line breaks at the front: one "\n" starts a new line, two leave a
// blank line before it.
constexpr std::string_view PAGE_2[] = {
    "\n JOX! is free.  You may copy it and share it with anyone you like, as long",
    "\n as you pass it on whole and unchanged and ask nothing for it.",
    "\n\n JOX! comes with no warranty of any kind.  It is given as it is, and its",
    "\n authors cannot be held responsible for anything that happens while it",
    "\n runs or because it was run.",
    "\n\n JOX! is a toy for small children.  Please let a child use it only with a",
    "\n parent or another grown-up close by.  Keep drinks away from the keyboard,",
    "\n and show the child how to press the keys gently.",
    "\n\n While it runs, the keyboard belongs to the program, so that small hands",
    "\n cannot stop it by accident.  To leave it, hold down Ctrl and press",
    "\n Scroll_Lock three times in a row.",
    "\n\n Have fun!",
    "\n\n Hit any key to continue....",
};

// Adds no separator between pieces, so a piece without a leading "\n" would run on from the one
// before.
void write_page(std::span<const std::string_view> page) {
    for (const std::string_view text : page) {
        gfx_out_text(text);
    }
}

// The key's value is dropped: any key the BIOS read returns will do. The function number is the
// one run_program picked for the keyboard type, 0x10 on an enhanced keyboard.
void wait_for_key() {
    pc::bios_key_read(static_cast<std::uint8_t>(run_settings.kbd_read_fn));
}

}  // namespace

// The span views a static array, so it stays valid for the whole run and nothing is copied.
std::span<const std::string_view> help_page(int n) {
    if (n == 1) {
        return PAGE_1;
    }
    return PAGE_2;
}

void show_help() {
    // With 16 colours the text and background colours are set; with 2 or fewer the display goes
    // back to its start-up mode (-1) instead.
    if (startup_state.video_info.colours > 2) {
        gfx_set_text_colour(15);
        gfx_set_background(1);
    } else {
        gfx_set_video_mode(-1);
    }
    gfx_clear_screen(0);
    write_page(PAGE_1);
    wait_for_key();
    gfx_clear_screen(0);
    write_page(PAGE_2);
    wait_for_key();
    gfx_out_text("\n");
    // This call keeps the [[noreturn]] promise: run_program has no return after show_help and
    // would otherwise carry on with the magic name and the fonts.
    exit_program(0);
}
