# The test programs of the Windows build, each run whole under wine (a wine
# start costs a second or more, too much for one per test case).
set(KYRROWEN_WINDOWS_TEST_PROGRAMS remote_tests win32_hid_backend_tests form1_logic_test)
