-- The game's scripts: the main module. They arrive with a resource update
-- (kuvo-pack signs them) and run in the game's sandbox.
local motd = require("motd")

-- The update screen holds the message in its canvas, the title in a canvas of its own.
local function showMessage()
  game.SetText("Canvas/MessageOfTheDay", motd.text)
  game.SetText("ScriptCanvas/MessageOfTheDay", motd.text)
  game.SetColor("Canvas/TextSceneName", motd.titleColor)
  game.SetColor("Canvas/Logo/LogoSkeleton/Underline", motd.titleColor)
end

function gameInit()
  print("game scripts " .. motd.edition .. " running")
end

function gameEnterScene()
  showMessage()
end

-- Scenes that show the message say so when they open.
function gameCsMsg(msg)
  if msg == "GameLogoScene" then
    showMessage()
  end
end
