# Unity builds: the sources of each target are compiled a few at a time as
# one translation unit, so that the headers they share (the standard
# library's, GoogleTest's, Qt's, CLI11's) are parsed once per batch rather
# than once per file. OFF compiles each file alone, which checks that every
# file includes what it uses. Included by the project and by the page's
# build, which the project passes its choice.
option(SOCIETY_UNITY_BUILD "Compile the sources of each target in batches (unity builds)" ON)
# Batches of 16 build the tree fastest on two cores: of 4, 8, 16 and whole
# targets, smaller batches parse the shared headers more often, and whole
# targets (the window's tests are 18 sources) leave a core idle at the end
# of the sanitizer build and take half as much memory again per compiler.
set(SOCIETY_UNITY_BUILD_BATCH_SIZE 16 CACHE STRING
    "How many sources of a target a unity build compiles as one translation unit (0: all)")
set(CMAKE_UNITY_BUILD ${SOCIETY_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${SOCIETY_UNITY_BUILD_BATCH_SIZE})
