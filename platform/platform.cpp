// Anchor translation unit so the platform library exists before any facility lands.
namespace platform {
int platform_library_anchor = 0;
}
