# The Windows backend in the test machine, under wine: built here, run by the Linux build.
