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

-- The title gets the season's badge under its message: a template placed
-- through the scene's root the host hands over, once per visit.
local function placeBadge()
  local root = game.get("_rootTrans")
  if not root or root:find("SeasonBadge(Clone)") then return end
  local badge = ResourceManager.getResourceObj("UI/SeasonBadge", false, false)
  if not badge then return end
  badge:instantiate(root)
  game.SetColor(root:name() .. "/SeasonBadge(Clone)", motd.titleColor)
end

-- Scenes that show the message say so when they open.
function gameCsMsg(msg)
  if msg == "GameLogoScene" then
    showMessage()
    placeBadge()
  end
end
