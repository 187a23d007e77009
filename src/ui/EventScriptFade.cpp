#include "scenery/EventScript.h"
#include "ui/UIManager.h"

// The fade overlay's animation calls this once per activation, at the moment the overlay
// covers the whole screen: the screens switch under it, then the overlay hands over to the
// fade-in. The whole route of a switch is told in docs/missions.md.
void EventScript::FadeScreen() {
  if (UIManager* ui = UIManager::Of(scene())) ui->SwitchScreens();
  gameObject->SetActive(false);
}
