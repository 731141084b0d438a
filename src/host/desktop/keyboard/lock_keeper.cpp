/*
 * Records the lock keys and lights as they stand at start and puts them back at the end. The
 * constructor first repairs what an earlier run left in its note, then writes this run's note, and
 * only then creates the Lights, so that these save the repaired state. The destructor undoes this
 * in turn and removes the note last, so a run that dies halfway still leaves it for the next
 * start.
 */
#include "host/desktop/keyboard/lock_keeper.h"

#include <cstdio>

#include "host/desktop/x11/x11.h"
#include "pc/printable.h"

namespace desktop {

LockKeeper::LockKeeper(X11* x11, int tty_fd, std::optional<NotePlace> place)
    : x11_(x11), tty_fd_(tty_fd) {
    if (auto flags = Lights::console_lock_flags(tty_fd)) {
        found_flags_ = *flags;
    } else if (x11 != nullptr) {
        found_flags_ = x11->lock_flags();
    }
    if (place) keep_note(*place);
    // Read after keep_note, which may have changed the console's locks.
    console_locks_ = Lights::console_locks(tty_fd);
    lights_.emplace(x11, tty_fd);
}

// A note left by a run that did not end cleanly is put back first, then this run's own is
// written.
void LockKeeper::keep_note(const NotePlace& place) {
    auto note = NoteFile::place(place.display, place.runtime_dir, "/tmp");
    if (!note) {
        std::fprintf(stderr,
                     "jox: no place for a note of the keyboard lights (%s): after a crash they "
                     "cannot be repaired\n",
                     note.error().c_str());
        return;
    }
    const auto console = Lights::console_locks(tty_fd_);
    if (auto left = note->read()) {
        // A console note is put back on a console; otherwise the X part is used if there is an X
        // server.
        if (console && left->console_locks) {
            Lights::put_back_console(tty_fd_, *left->console_locks);
            if (auto flags = Lights::console_lock_flags(tty_fd_)) found_flags_ = *flags;
        } else if (x11_ != nullptr) {
            if (left->x11) x11_->put_indicators(*left->x11);
            x11_->set_locks(left->lock_flags);
            x11_->save_indicators();
            // The flags read in the constructor predate the repair, so they are read again.
            found_flags_ = x11_->lock_flags();
        }
        if ((console && left->console_locks) || x11_ != nullptr) {
            std::fprintf(stderr, "jox: put back the lock keys and lights a previous jox left\n");
        }
    }
    LightNote mine;
    mine.lock_flags = found_flags_;
    if (console) {
        mine.console_locks = Lights::console_locks(tty_fd_);
    } else if (x11_ != nullptr && !x11_->is_xwayland()) {
        mine.x11 = x11_->found_indicators();
    }
    if (!note->write(mine)) {
        std::fprintf(stderr,
                     "jox: cannot write %s: after a crash the keyboard lights cannot be "
                     "repaired\n",
                     pc::printable_path(note->path()).c_str());
        return;
    }
    // note_ is set only after a successful write, so the destructor does not remove a file this
    // run failed to replace.
    note_ = std::move(*note);
}

LockKeeper::~LockKeeper() {
    lights_->restore();
    if (normal_end_flags_ && x11_ != nullptr) x11_->set_locks(*normal_end_flags_);
    // After a signal the locks go back to those found at start, even if normal_end_flags_ were
    // just applied to X.
    if (by_signal_) {
        if (console_locks_) {
            Lights::put_back_console(tty_fd_, *console_locks_);
        } else if (x11_ != nullptr) {
            x11_->set_locks(found_flags_);
        }
    }
    lights_.reset();
    if (note_) note_->remove();
}

}  // namespace desktop
