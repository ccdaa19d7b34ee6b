// Text recognition and speech synthesis library, loaded by the main program from its own folder.
