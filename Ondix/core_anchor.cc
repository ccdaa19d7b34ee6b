namespace ondix { int coreAnchor = 0; }
