# The test programs of the Windows build, each run whole under wine (a wine
# start costs a second or more, too much for one per test case).
set(KYRROWEN_WINDOWS_TEST_PROGRAMS remote_tests win32_hid_backend_tests form1_logic_test sword_test number_format_test
  doctor_windows_tests)
# Those that need a desktop (an X server and an audio server), run inside
# tests/app/win32/wine_desktop.sh.
set(KYRROWEN_WINDOWS_DESKTOP_TEST_PROGRAMS main_window_test sound_player_test message_boxes_test)
# The installer, in the Windows build's folder.
set(KYRROWEN_WINDOWS_INSTALLER kyrrowen-setup.exe)
