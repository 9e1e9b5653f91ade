import {
  ActionIcon,
  Button,
  createTheme,
  Modal,
  Notification,
  Select,
  Textarea,
  TextInput,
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
    Button: Button.extend(small),
    ActionIcon: ActionIcon.extend(small),
    Notification: Notification.extend(small),
    TextInput: TextInput.extend(small),
    Textarea: Textarea.extend(small),
    Select: Select.extend(small),
    Modal: Modal.extend({
      defaultProps: { radius: "md", overlayProps: { backgroundOpacity: 0.62, blur: 8 } },
    }),
  },
});
