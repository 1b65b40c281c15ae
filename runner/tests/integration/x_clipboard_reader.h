#pragma once
// Another program on the display, reading the clipboard as any X client
// does (a selection conversion into a property of its own window), or
// taking it and never answering.
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner::testing {

class ClipboardReader {
 public:
  ClipboardReader();
  ~ClipboardReader();
  ClipboardReader(const ClipboardReader&) = delete;
  ClipboardReader& operator=(const ClipboardReader&) = delete;

  bool connected() const { return xcb_connection_has_error(connection_) == 0; }

  xcb_atom_t atom(const std::string& name);
  std::string atomName(xcb_atom_t atom);

  // The owner's data of `target`; nullopt when it refused or did not
  // answer. The owner may be this process's GUI thread, so the wait runs
  // its events.
  std::optional<std::vector<std::uint8_t>> read(xcb_atom_t target);
  // The clipboard's text as UTF8_STRING; nullopt as for read().
  std::optional<std::string> text();
  std::vector<std::string> targets();
  // Owns the clipboard and never answers a request for it.
  void takeAndKeepSilent();

 private:
  xcb_connection_t* connection_;
  xcb_window_t window_ = 0;
  xcb_atom_t clipboard_ = 0;
  xcb_atom_t property_ = 0;
};

}  // namespace runner::testing
