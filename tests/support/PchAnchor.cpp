// Compiles the precompiled headers the tests share; the program itself is never run.
