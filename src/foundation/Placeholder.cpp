// Keeps the core library non-empty until the foundation's sources arrive.
namespace zk {
int FoundationPlaceholder() { return 0; }
} // namespace zk
