// Keeps the platform library non-empty while it has no service of its own yet.
namespace platform { int platformAnchor = 0; }
