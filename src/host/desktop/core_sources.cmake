# The desktop host's parts that need neither SDL nor X (its tests build with them too).
set(JOX_DESKTOP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kwin_rule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timing_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard/layout_setting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard/light_note.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal/terminal_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal/terminal_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal/tty.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wayland/wayland_keys.cpp)
