-- The message of the day and the season's colour of the title.
return {
  edition = "winter 2026",
  text = "Happy holidays! Winter colours are in.",
  titleColor = "#9BF7FF",
}
