// Keeps the real back-end library non-empty while it has no back end of its own yet.
namespace platform { int realBackendsAnchor = 0; }
