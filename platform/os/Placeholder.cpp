// placeholder so the library has a source
namespace kv_platform_placeholder { int Unused() { return 0; } }
