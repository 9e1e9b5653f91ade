import {
  createTheme,
  Notification,
  type MantineColorsTuple,
} from "@mantine/core";

// The primary colour, lightest shade first; shade 6 is the light set's brand.
const penlore: MantineColorsTuple = [
  "#eef6ff",
  "#d9eaff",
  "#b8d8ff",
  "#88bbff",
  "#5c9bff",
  "#3f7ff2",
  "#2f6fe4",
  "#255cc0",
  "#214e9a",
  "#1f437d",
];

const small = { defaultProps: { radius: "sm" } };

/** The component library's theme for both windows. */
export const theme = createTheme({
  primaryColor: "penlore",
  colors: { penlore },
  fontFamily: "var(--plx-font-sans)",
  fontFamilyMonospace: "var(--plx-font-mono)",
  headings: { fontFamily: "var(--plx-font-sans)" },
  defaultRadius: "sm",
  components: {
    Notification: Notification.extend(small),
  },
});
