# The test takes the whole display in exclusive full screen and reads it
# back: no other test may show a window meanwhile.
set(test_run_alone TRUE)
