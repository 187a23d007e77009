#pragma once
// The game's answer to a drawer asking what may show next (eng::Scene::artAhead).
class Game;

void AskArtAhead(Game& g);
