# Stands in for tests that could not be built: fails with MESSAGE.
message(FATAL_ERROR "${MESSAGE}")
