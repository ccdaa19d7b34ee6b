namespace ondix { int sharedAnchor = 0; }
