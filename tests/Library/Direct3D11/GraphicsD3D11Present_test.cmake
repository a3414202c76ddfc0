# The test shows a window of its own on the shared desktop and reads the
# display back: no other test may put a window over it or lose its focus to it.
set(test_run_alone TRUE)
