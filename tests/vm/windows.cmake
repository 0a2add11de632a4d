# The Windows backend in the test machine, under wine: built by the Windows
# build, run by the Linux build's vm.windows.
add_executable(vm_win32_transport_tests
  guest/win32_transport_test.cpp
  guest/win32_device_watcher_test.cpp
  guest/wine_virtual_remote.cpp
  guest/remote_log.cpp
  guest/virtual_remote_options.cpp
  virtual_remote/report_descriptor.cpp
)
target_link_libraries(vm_win32_transport_tests PRIVATE kyrrowen_remote kyrrowen_sim GTest::gtest_main)
kyrrowen_warnings(vm_win32_transport_tests)
